/*
 * Sets one flag on a reply when the workspace says so.
 */
#include "common/content_hidden.h"

namespace handrel {

void noteContentHidden(Context& context, int32_t pid, Json& reply) {
  if (context.platform.workspace.withholdsContent(pid)) reply["content_hidden"] = true;
}

}  // namespace handrel
