// Links meant for a new browser window open in the system's browser instead
// of a popup inside the shell.
(function () {
  'use strict';

  // Absent in subframes, which get no bridge.
  if (typeof window.__BRIDGE_INVOKE__ !== 'function') return;

  const externalSchemes = ['http://', 'https://', 'mailto:', 'tel:'];

  function opensNewWindow(link) {
    if (link.target) return link.target === '_blank';
    const base = document.querySelector('head base');
    return base !== null && base.target === '_blank';
  }

  function onClick(event) {
    let element = event.target;
    while (element != null) {
      if (typeof element.matches === 'function' && element.matches('a')) {
        const href = element.href;
        if (
          typeof href === 'string' &&
          href !== '' &&
          externalSchemes.some(function (scheme) {
            return href.startsWith(scheme);
          }) &&
          opensNewWindow(element)
        ) {
          window.__BRIDGE_INVOKE__('bridge', {
            __bridgeModule: 'Shell',
            message: { cmd: 'open', path: href },
          });
          event.preventDefault();
        }
        return;
      }
      element = element.parentElement;
    }
  }

  function install() {
    if (document.body) document.body.addEventListener('click', onClick);
  }

  if (document.readyState === 'complete' || document.readyState === 'interactive') {
    install();
  } else {
    window.addEventListener('DOMContentLoaded', install, true);
  }
})();
