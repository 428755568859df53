/*
 * The command table is filled from the package once, at construction; the base class then answers
 * from it and never looks at the package again.
 */
#include "shell/modules/app_module.hpp"

#include "shell/modules/module_arguments.hpp"

namespace shell::modules {

namespace {

AnswerModule::Commands app_commands(const runtime::PackageInfo& package) {
  using support::Json;
  // The "cmd" value picks the entry: {"cmd":"getAppName"} yields the product name.
  return AnswerModule::Commands::internally_tagged("AppCommand", "cmd")
      .unit("getAppVersion", Json(package.version.to_string()))
      .unit("getAppName", Json(package.product_name))
      .unit("getBridgeVersion", Json(kBridgeVersion))
      .variant_with("show", refused<Json>("app > show"))
      .variant_with("hide", refused<Json>("app > hide"));
}

}  // namespace

AppModule::AppModule(const runtime::PackageInfo& package)
    : AnswerModule("App", app_commands(package)) {}

}  // namespace shell::modules
