#pragma once

// The origin a window's app protocol answers for, from the window's start
// address; it goes into the Access-Control-Allow-Origin header of every asset
// served to that window.

#include <string>
#include <string_view>

namespace shell::assets {

// "null" for a data: address; "https://<scheme>.localhost" for any scheme
// other than http and https (so for an app address as WebView2 serves it);
// otherwise scheme "://" host, with ":" port only for a port other than the
// scheme's default. An address that does not parse has the opaque origin
// "null".
std::string window_origin_of(std::string_view start_address);

// The same, except that an address under `app_origin` (the backend's own
// app origin, e.g. "tivalona://localhost" where the engine serves the scheme
// itself) has that origin, as its pages really do there.
std::string window_origin_of(std::string_view start_address, std::string_view app_origin);

}  // namespace shell::assets
