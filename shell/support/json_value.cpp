#include "shell/support/json_value.hpp"

#include <exception>

namespace shell::support {

Result<std::string> to_json_text(const Json& value) {
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return error(e.what());
  }
}

}  // namespace shell::support
