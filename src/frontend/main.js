// Supervises the player's start-up: opens the remote player in a hidden
// window, probes it until it reports that it is ready (reloading it on every
// cycle), then shows it and hides the loader. Ends the application when the
// player window goes away or the loader window is asked to close.

const mainWebviewLabel = "main";
const appURL = "@TIVALONA_PLAYER_ADDRESS@";

const invoke = window.__BRIDGE__.invoke;
const loaderWebview = window.__BRIDGE__.window.getCurrent();
const WebviewWindow = window.__BRIDGE__.window.WebviewWindow;

let mainWebView = null;
let appInitialized = false;

document.oncontextmenu = function () {
  return false;
};

loaderWebview.onCloseRequested(function (event) {
  event.preventDefault();
  exitApp();
});

// The loader comes forward only while the player is not up. This page loads
// again with the player window still shown when their shared web process
// died: the player stays in front then, and the cycles take it up again.
window.addEventListener("load", function () {
  if (appInitialized) {
    return;
  }
  mainWebView.isVisible().then(
    function (visible) {
      if (!visible && !appInitialized) {
        loaderWebview.show();
      }
    },
    function () {
      if (!appInitialized) {
        loaderWebview.show();
      }
    }
  );
});

loadAppWebView();

function loadAppWebView() {
  if (mainWebView === null) {
    mainWebView = new WebviewWindow(mainWebviewLabel, {
      url: appURL,
      title: "Тивалона | Клиент",
      visible: false,
      fullscreen: false,
      decorations: true,
      resizable: true,
      minimizable: true,
      width: 800,
      height: 600,
      minWidth: 640,
      minHeight: 580,
      center: true,
    });

    mainWebView.listen("TivloPlayerInitialized", function (event) {
      if (event.payload === true) {
        appInitialized = true;
        enableClipboard();
        mainWebView.show();
        loaderWebview.hide();
      } else {
        appInitialized = false;
      }
    });
    mainWebView.listen("bridge://created", function () {
      setTimeout(checkAppLoaded, 100);
    });
    mainWebView.listen("bridge://error", function () {
      setTimeout(checkAppLoaded, 100);
    });
    mainWebView.listen("bridge://destroyed", function () {
      exitApp();
    });
  } else {
    loadUrl(appURL);
  }
}

// One probe cycle: ask the player whether it is ready, then reload it.
function checkAppLoaded() {
  if (mainWebView === null) {
    loadAppWebView();
    return;
  }
  if (appInitialized) {
    return;
  }
  invoke("evaluate_javascript", {
    windowLabel: mainWebviewLabel,
    payload: 'window.__BRIDGE__.event.emit("TivloPlayerInitialized", TivloPlayer.isInitialized())',
  });
  loadAppWebView();
  setTimeout(checkAppLoaded, 3000);
}

// Gives the player page the system clipboard in place of the web one.
function enableClipboard() {
  invoke("evaluate_javascript", {
    windowLabel: mainWebviewLabel,
    payload:
      "navigator.clipboard.writeText = window.__BRIDGE__.clipboard.writeText;" +
      "navigator.clipboard.readText = window.__BRIDGE__.clipboard.readText;",
  });
}

function loadUrl(url) {
  invoke("evaluate_javascript", {
    windowLabel: mainWebviewLabel,
    payload: 'window.location.replace("' + url + '");',
  });
}

function exitApp() {
  mainWebView.close();
  loaderWebview.close();
  invoke("exit_application");
}
