#pragma once

// The assets and the default window icon compiled into an executable. Each
// executable links one generated variant (tivalona_assets_production or
// tivalona_assets_test), which differ only in the player address written into
// the loader script.

#include "shell/assets/asset_store.hpp"
#include "shell/runtime/shell_config.hpp"

namespace shell::assets {

// Every file of the front-end folder, keyed "/" + its path there.
const AssetStore& embedded_assets();

// The product icon, 256 x 256 RGBA.
runtime::IconPixels default_window_icon();

}  // namespace shell::assets
