// bundle_signature.h: the signature of a driver bundle: a SHA-256 signature, by the publisher's
// key, over the bundle's manifest, one line "<sha-256 of the file in hex>  <path in the bundle>" per
// regular file in byte order of the paths, the signature file itself left out. A bundle holding
// anything but folders and regular files (links among them) is refused.
// Threads: pure functions of the files; any thread.
#pragma once

#include <string>

namespace nskyz {
namespace av {

// Where the signature lies in a bundle.
constexpr const char* kBundleSignaturePath = "Contents/_CodeSignature/signature";

// The manifest text, or false when the bundle cannot be read or holds a link or a special file.
bool BuildBundleManifest(const std::string& bundle, std::string* manifest);
// Whether the bundle's signature verifies under the PEM public key.
bool VerifyBundleSignature(const std::string& bundle, const std::string& publicKeyPem);

}  // namespace av
}  // namespace nskyz
