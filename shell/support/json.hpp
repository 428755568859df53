#pragma once

// The JSON layer in one include: the value type, the strict parser with
// positions, and typed decoding of primitives, records and unions.

#include "shell/support/json_decode.hpp"
#include "shell/support/json_document.hpp"
#include "shell/support/json_error_texts.hpp"
#include "shell/support/json_input.hpp"
#include "shell/support/json_record.hpp"
#include "shell/support/json_union.hpp"
#include "shell/support/json_untagged.hpp"
#include "shell/support/json_value.hpp"
