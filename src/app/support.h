// The maker's support page and the licence notices of the components the program is
// built from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "base/result.h"

namespace qv::app {

inline constexpr std::string_view kAppVersion = "0.2.5";
inline constexpr std::string_view kSupportPage = "https://quintavellora.app/support/tools/";
inline constexpr std::string_view kNoticesFileName = "THIRD-PARTY-NOTICES.md";

std::string support_address();

base::Result<void> open_support(App& app);

// The notices carried inside the program, generated at build time.
std::string_view built_in_notices();

// The first notices file beside the program or above the working folder.
std::optional<std::filesystem::path> find_third_party_notices(const ProgramPaths& paths);

// UTF-8 text of a path, invalid sequences replaced.
std::string display_path(const std::filesystem::path& path);

std::string get_third_party_notices(App& app);
std::optional<std::string> get_third_party_notices_path(App& app);
base::Result<std::string> reveal_third_party_notices(App& app);

}  // namespace qv::app
