// Brings this page's window list up to date after a window was created.
(function () {
  'use strict';

  const metadata = window.__BRIDGE_METADATA__;
  if (!metadata) return;
  metadata.__windows = __TEMPLATE_WINDOW_LABELS__.map(function (label) {
    return { label: label };
  });
})();
