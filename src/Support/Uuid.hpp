#pragma once

// Random identifiers (version 4 UUIDs) for records and requests.

#include <string>

namespace plivar {

// 36 lower-case characters, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string randomUuid();

} // namespace plivar
