#include "channel/helper_process.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "channel/request_loop.h"
#include "channel/startup.h"

namespace handrel {
namespace {

// The reader needs a deep stack: a request may nest its "id" very deeply and
// the reply echoes it.
constexpr size_t kReaderStackBytes = size_t{512} << 20;

void* readerMain(void* context) {
  serveRequests(*static_cast<Context*>(context), STDIN_FILENO, STDOUT_FILENO);
  std::_Exit(0);
}

}  // namespace

int runHelper(platform::Platform& platform, platform::Limits limits) {
  // A host that stops reading must not end the process: a reply written then
  // fails with EPIPE and the reader goes on until the end of its input.
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  static HelperState state;  // lives until the process ends
  initializeState(platform, state);
  platform.workspace.setActivationPolicy(platform::ActivationPolicy::Prohibited);
  if (auto front = platform.workspace.frontmostApplication()) state.activeFrontPid = front->pid;
  platform.workspace.observeActivations(
      [](const platform::ActivationNotification& notification) { observeActivation(state, notification); });

  static Context context{platform, state, limits};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kReaderStackBytes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t reader;
  if (pthread_create(&reader, &attributes, readerMain, &context) != 0) {
    // Without a reader of our own, serve from this thread; notifications are
    // then not delivered, but every request is still answered.
    serveRequests(context, STDIN_FILENO, STDOUT_FILENO);
    return 0;
  }
  pthread_attr_destroy(&attributes);
  platform.workspace.runMainLoop();
  return 0;
}

}  // namespace handrel
