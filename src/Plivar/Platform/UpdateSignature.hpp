#pragma once
// The check that makes a downloaded update trustworthy: an Ed25519 signature
// (RFC 8032, 64 bytes) of the file's exact bytes, made with the publisher's
// private key and checked against the public key (32 bytes) the build
// carries. Both arrive as standard base64 text; anything else (other
// alphabets, wrong lengths, stray characters) is malformed, never guessed at.

#include <string_view>

namespace plivar {

enum class UpdateSignatureCheck {
    valid,
    // Well-formed, but not a signature of these bytes under this key.
    mismatch,
    malformedSignature,
    malformedPublicKey,
};

UpdateSignatureCheck checkUpdateSignature(std::string_view publicKeyBase64, std::string_view bytes,
                                          std::string_view signatureBase64);

} // namespace plivar
