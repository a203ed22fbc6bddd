#pragma once

namespace qv {

// The tag of every log line the relay writes but its start-up line.
inline constexpr const char* kProgramTag = "QV 1.08b4";
// The product and platform; it opens the banner and tags the start-up line.
inline constexpr const char* kProductBanner = "Quorvant/LINUX 1.08b4";
// What --version prints.
inline constexpr const char* kVersionLine = "qv_relay (Quorvant) 1.08b4";

}  // namespace qv
