/*
 * Builds a command table keyed by `cmd` and hands it to AnswerModule: two commands carry constant
 * answers, and the third fails while its message is decoded, so the class needs no logic here.
 */
#include "shell/modules/notification_module.hpp"

#include "shell/modules/module_arguments.hpp"

namespace shell::modules {

namespace {

AnswerModule::Commands notification_commands() {
  using support::Json;
  return AnswerModule::Commands::internally_tagged("NotificationCommand", "cmd")
      .variant_with("notification", refused<Json>("notification > all"))
      .unit("requestNotificationPermission", Json("denied"))
      .unit("isNotificationPermissionGranted", Json(false));
}

}  // namespace

NotificationModule::NotificationModule() : AnswerModule("Notification", notification_commands()) {}

}  // namespace shell::modules
