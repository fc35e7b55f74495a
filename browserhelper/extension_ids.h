#pragma once

namespace qb::pelloch {

// The extension's identities, fixed so that the host manifests can name them: Chromium derives
// its id from the public key in manifest.json ("key"), Firefox takes the one in
// browser_specific_settings. The manifests that the install step writes name the same ones.
inline constexpr const char* kChromiumExtensionId = "cpnhgbcoeafgnicnfnhbhnmgndcdgbmk";
inline constexpr const char* kFirefoxExtensionId = "pelloch@quillaby.halm5";
// The name of the native-messaging host, as the extension asks for it.
inline constexpr const char* kNativeHostName = "org.halm5.quillaby.pelloch";

}  // namespace qb::pelloch
