// The first script of every document: window.ipc over WebView2's host
// channel, and the two texts that let undecorated windows be resized from
// their borders. The channel is captured before any page script runs, so a
// page that replaces window.chrome.webview later cannot redirect it.
(function () {
  var webview = window.chrome && window.chrome.webview;
  if (!webview) return;  // a frame the runtime gives no channel
  var post = webview.postMessage.bind(webview);
  var channel = Object.freeze({
    postMessage: function (message) {
      post(message);
    }
  });
  Object.defineProperty(window, 'ipc', {
    value: channel,
    writable: false,
    configurable: false,
    enumerable: false
  });
  window.addEventListener('mousedown', function (event) {
    if (event.buttons === 1) post('__WEBVIEW_LEFT_MOUSE_DOWN__');
  }, true);
  window.addEventListener('mousemove', function () {
    post('__WEBVIEW_MOUSE_MOVE__');
  }, true);
})();
