#pragma once

// The WebView2 SDK's headers as mingw-w64 takes them: its own headers stand
// in for the Windows SDK files the SDK includes (webview2_shim/), and each
// interface we query or implement has its identifier named for iid_of.

#include <windows.h>
// After windows.h.
#include <ole2.h>

#include "shell/host/win32/com.hpp"

// The SDK's options header combines flags in constant expressions, which
// mingw-w64's flag operators (not constexpr) cannot do.
#undef DEFINE_ENUM_FLAG_OPERATORS
#define DEFINE_ENUM_FLAG_OPERATORS(E) \
  extern "C++" {                      \
  constexpr E operator|(E a, E b) {   \
    return E(int(a) | int(b));        \
  }                                   \
  inline E& operator|=(E& a, E b) {   \
    return a = a | b;                 \
  }                                   \
  constexpr E operator&(E a, E b) {   \
    return E(int(a) & int(b));        \
  }                                   \
  inline E& operator&=(E& a, E b) {   \
    return a = a & b;                 \
  }                                   \
  constexpr E operator~(E a) {        \
    return E(~int(a));                \
  }                                   \
  constexpr E operator^(E a, E b) {   \
    return E(int(a) ^ int(b));        \
  }                                   \
  inline E& operator^=(E& a, E b) {   \
    return a = a ^ b;                 \
  }                                   \
  }

// The SDK's headers, found through the include path the build gives.
#include <WebView2.h>
#include <WebView2EnvironmentOptions.h>

TIVALONA_COM_IID(ICoreWebView2)
TIVALONA_COM_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
TIVALONA_COM_IID(ICoreWebView2ContentLoadingEventArgs)
TIVALONA_COM_IID(ICoreWebView2ContentLoadingEventHandler)
TIVALONA_COM_IID(ICoreWebView2Controller)
TIVALONA_COM_IID(ICoreWebView2Controller2)
TIVALONA_COM_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
TIVALONA_COM_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
TIVALONA_COM_IID(ICoreWebView2Environment)
TIVALONA_COM_IID(ICoreWebView2EnvironmentOptions)
TIVALONA_COM_IID(ICoreWebView2EnvironmentOptions2)
TIVALONA_COM_IID(ICoreWebView2EnvironmentOptions3)
TIVALONA_COM_IID(ICoreWebView2EnvironmentOptions4)
TIVALONA_COM_IID(ICoreWebView2EnvironmentOptions5)
TIVALONA_COM_IID(ICoreWebView2EnvironmentOptions6)
TIVALONA_COM_IID(ICoreWebView2EnvironmentOptions7)
TIVALONA_COM_IID(ICoreWebView2EnvironmentOptions8)
TIVALONA_COM_IID(ICoreWebView2ExecuteScriptCompletedHandler)
TIVALONA_COM_IID(ICoreWebView2HttpHeadersCollectionIterator)
TIVALONA_COM_IID(ICoreWebView2HttpRequestHeaders)
TIVALONA_COM_IID(ICoreWebView2HttpResponseHeaders)
TIVALONA_COM_IID(ICoreWebView2NavigationCompletedEventArgs)
TIVALONA_COM_IID(ICoreWebView2NavigationCompletedEventHandler)
TIVALONA_COM_IID(ICoreWebView2ProcessFailedEventArgs)
TIVALONA_COM_IID(ICoreWebView2ProcessFailedEventHandler)
TIVALONA_COM_IID(ICoreWebView2Settings)
TIVALONA_COM_IID(ICoreWebView2Settings2)
TIVALONA_COM_IID(ICoreWebView2Settings3)
TIVALONA_COM_IID(ICoreWebView2Settings4)
TIVALONA_COM_IID(ICoreWebView2Settings5)
TIVALONA_COM_IID(ICoreWebView2WebMessageReceivedEventArgs)
TIVALONA_COM_IID(ICoreWebView2WebMessageReceivedEventHandler)
TIVALONA_COM_IID(ICoreWebView2WebResourceRequest)
TIVALONA_COM_IID(ICoreWebView2WebResourceRequestedEventArgs)
TIVALONA_COM_IID(ICoreWebView2WebResourceRequestedEventHandler)
TIVALONA_COM_IID(ICoreWebView2WebResourceResponse)
TIVALONA_COM_IID(ICoreWebView2WindowCloseRequestedEventHandler)
