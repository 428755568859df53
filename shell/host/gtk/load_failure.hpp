#pragma once

#include <glib.h>

namespace shell::host::gtk {

// Whether a failed load failed for want of network: no answer, refused,
// reset, name not resolved, TLS failure. A cancelled load, a refused scheme
// or an app page that is not there are not the network's doing.
bool failed_for_network(const GError* error);

// Whether the engine shows its error page for a failed load: it does for
// all but a load it gave up for another one.
bool shows_error_page(const GError* error);

}  // namespace shell::host::gtk
