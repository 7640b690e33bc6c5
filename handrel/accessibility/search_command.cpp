/*
 * Passes the whole request to findElements, which does the searching.
 */
#include "accessibility/search_command.h"

#include "accessibility/element_search.h"

namespace handrel {

Json cmdFind(Context& context, const Request& request) { return findElements(context, request.args.request()); }

}  // namespace handrel
