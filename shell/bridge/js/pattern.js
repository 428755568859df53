(function () {
  'use strict';

  function deepFreeze(object) {
    for (const name of Object.getOwnPropertyNames(object)) {
      const value = object[name];
      if (value !== null && typeof value === 'object') deepFreeze(value);
    }
    return Object.freeze(object);
  }

  Object.defineProperty(window, '__BRIDGE_PATTERN__', {
    value: deepFreeze(__TEMPLATE_PATTERN__),
  });
})();
