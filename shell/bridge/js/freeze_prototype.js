// Keeps page code from planting properties on every object the bridge builds.
(function () {
  'use strict';

  Object.freeze(Object.prototype);
})();
