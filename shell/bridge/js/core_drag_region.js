// Elements marked `data-bridge-drag-region` move the window when dragged and
// toggle its maximised state on a double click.
(function () {
  'use strict';

  // Absent in subframes, which get no bridge.
  if (typeof window.__BRIDGE_INVOKE__ !== 'function') return;

  document.addEventListener('mousedown', function (event) {
    const target = event.target;
    if (
      target != null &&
      typeof target.hasAttribute === 'function' &&
      target.hasAttribute('data-bridge-drag-region') &&
      event.button === 0 &&
      (event.detail === 1 || event.detail === 2)
    ) {
      event.preventDefault();
      event.stopImmediatePropagation();
      window.__BRIDGE_INVOKE__('bridge', {
        __bridgeModule: 'Window',
        message: {
          cmd: 'manage',
          data: { cmd: { type: event.detail === 2 ? '__toggleMaximize' : 'startDragging' } },
        },
      });
    }
  });
})();
