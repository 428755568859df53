#include "shell/host/gtk/host_channel_script.hpp"

namespace shell::host::gtk {

// window.ipc is read-only and frozen, so a page cannot redirect it later.
const char* const kHostChannelScript = R"JS((function () {
  var channel = window.ipc;
  window.addEventListener('mousedown', function (event) {
    if (event.buttons === 1) channel.postMessage('__WEBVIEW_LEFT_MOUSE_DOWN__');
  }, true);
  window.addEventListener('mousemove', function () {
    channel.postMessage('__WEBVIEW_MOUSE_MOVE__');
  }, true);
})();
)JS";

}  // namespace shell::host::gtk
