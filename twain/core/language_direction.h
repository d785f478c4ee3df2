// Which interface languages read right to left: Arabic (1025) and Urdu
// (1056), by their exact language id. The data source (its message boxes and
// dialogs, after mapping the user's language onto its string tables) and the
// connection tool (its dialogs) follow this one rule; it needs nothing but the
// C++ language, so the tool builds it too.
#pragma once
#include <cstdint>

constexpr bool IsRightToLeftLanguage(uint32_t langId) noexcept { return langId == 1025 || langId == 1056; }
