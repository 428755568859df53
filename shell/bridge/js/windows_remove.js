// Drops a destroyed window from this page's window list.
(function () {
  'use strict';

  const metadata = window.__BRIDGE_METADATA__;
  if (!metadata || !Array.isArray(metadata.__windows)) return;
  const label = __TEMPLATE_WINDOW_LABEL__;
  metadata.__windows = metadata.__windows.filter(function (entry) {
    return entry.label !== label;
  });
})();
