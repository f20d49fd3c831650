/*
 * Decodes the public key and the signature from base64 and checks the signature over the given
 * bytes with nettle. The key is decoded first, so when both texts are malformed the key is the one
 * reported. Verification waits until both have their exact length, because nettle takes bare
 * pointers and reads fixed sizes from them.
 */
#include "Plivar/Platform/UpdateSignature.hpp"

#include <glib.h>
#include <nettle/eddsa.h>

#include <algorithm>
#include <optional>
#include <string>

namespace plivar {

namespace {

// Exactly `size` bytes from canonical base64 (padding required), or none.
// GLib's decoder skips characters outside the alphabet, so the text is
// checked first.
std::optional<std::string> decodeBase64(std::string_view text, std::size_t size)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    const auto padding = text.find('=');
    const auto body = text.substr(0, padding);
    // At most two padding characters, and only at the end: "QQ==" passes, while "Q===" has three
    // and "QQ=A" has a letter after the sign.
    if (padding != std::string_view::npos
        && (text.size() - padding > 2 || text.find_first_not_of('=', padding) != std::string_view::npos))
        return std::nullopt;
    const bool inAlphabet = std::all_of(body.begin(), body.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    });
    if (!inAlphabet)
        return std::nullopt;
    gsize length = 0;
    guchar* decoded = g_base64_decode(std::string(text).c_str(), &length);
    std::string bytes(reinterpret_cast<const char*>(decoded), length);
    g_free(decoded);
    // The text length alone does not settle the size: 44 characters decode to 32 bytes with one
    // padding character, but to 31 with two.
    if (bytes.size() != size)
        return std::nullopt;
    return bytes;
}

} // namespace

UpdateSignatureCheck checkUpdateSignature(std::string_view publicKeyBase64, std::string_view bytes,
                                          std::string_view signatureBase64)
{
    const auto key = decodeBase64(publicKeyBase64, ED25519_KEY_SIZE);
    if (!key)
        return UpdateSignatureCheck::malformedPublicKey;
    const auto signature = decodeBase64(signatureBase64, ED25519_SIGNATURE_SIZE);
    if (!signature)
        return UpdateSignatureCheck::malformedSignature;
    const bool valid = ed25519_sha512_verify(reinterpret_cast<const uint8_t*>(key->data()), bytes.size(),
                                             reinterpret_cast<const uint8_t*>(bytes.data()),
                                             reinterpret_cast<const uint8_t*>(signature->data()));
    return valid ? UpdateSignatureCheck::valid : UpdateSignatureCheck::mismatch;
}

} // namespace plivar
