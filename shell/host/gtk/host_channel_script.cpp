#include "shell/host/gtk/host_channel_script.hpp"

namespace shell::host::gtk {

// The handler is captured before any page script runs, so a page that
// replaces window.webkit later cannot redirect the channel.
const char* const kHostChannelScript = R"JS((function () {
  var handler = window.webkit.messageHandlers.ipc;
  var channel = Object.freeze({
    postMessage: function (message) {
      handler.postMessage(message);
    }
  });
  Object.defineProperty(window, 'ipc', {
    value: channel,
    writable: false,
    configurable: false,
    enumerable: false
  });
  window.addEventListener('mousedown', function (event) {
    if (event.buttons === 1) handler.postMessage('__WEBVIEW_LEFT_MOUSE_DOWN__');
  }, true);
  window.addEventListener('mousemove', function () {
    handler.postMessage('__WEBVIEW_MOUSE_MOVE__');
  }, true);
})();
)JS";

}  // namespace shell::host::gtk
