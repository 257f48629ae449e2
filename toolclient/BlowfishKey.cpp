#include "toolclient/BlowfishKey.h"

#include "platform/Exception.h"

#include <climits>
#include <openssl/evp.h>
#include <openssl/provider.h>

namespace tessaline {

namespace {

// Blowfish lives in the library's legacy provider, which we load once into a
// library context of our own, so the rest of the process keeps the library's
// defaults.
class TLegacyCipher {
public:
    TLegacyCipher() {
        FContext = OSSL_LIB_CTX_new();
        if (FContext) {
            FLegacy = OSSL_PROVIDER_load(FContext, "legacy");
            FDefault = OSSL_PROVIDER_load(FContext, "default");
        }
        if (FLegacy)
            FCipher = EVP_CIPHER_fetch(FContext, "BF-ECB", nullptr);
    }
    ~TLegacyCipher() {
        EVP_CIPHER_free(FCipher);
        if (FDefault)
            OSSL_PROVIDER_unload(FDefault);
        if (FLegacy)
            OSSL_PROVIDER_unload(FLegacy);
        OSSL_LIB_CTX_free(FContext);
    }
    TLegacyCipher(const TLegacyCipher&) = delete;
    TLegacyCipher& operator=(const TLegacyCipher&) = delete;

    EVP_CIPHER* Cipher() const { return FCipher; }

private:
    OSSL_LIB_CTX* FContext = nullptr;
    OSSL_PROVIDER* FLegacy = nullptr;
    OSSL_PROVIDER* FDefault = nullptr;
    EVP_CIPHER* FCipher = nullptr;
};

EVP_CIPHER* BlowfishEcb() {
    static const TLegacyCipher Legacy;
    if (!Legacy.Cipher())
        throw Exception("Blowfish is not available from the cipher library's legacy provider");
    return Legacy.Cipher();
}

EVP_CIPHER_CTX* MakeContext(std::string_view Key, int Encrypt) {
    EVP_CIPHER* Cipher = BlowfishEcb();
    EVP_CIPHER_CTX* Context = EVP_CIPHER_CTX_new();
    const auto* KeyBytes = reinterpret_cast<const unsigned char*>(Key.data());
    if (!Context || EVP_CipherInit_ex2(Context, Cipher, nullptr, nullptr, Encrypt, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(Context, static_cast<int>(Key.size())) != 1 ||
        EVP_CipherInit_ex2(Context, nullptr, KeyBytes, nullptr, Encrypt, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(Context, 0) != 1) {
        EVP_CIPHER_CTX_free(Context);
        throw Exception(Format("Cannot set up Blowfish with a key of %zu bytes", Key.size()));
    }
    return Context;
}

void RunBlocks(EVP_CIPHER_CTX* Context, const unsigned char* In, unsigned char* Out,
               size_t Blocks) {
    // Chunks that fit the library's int lengths.
    constexpr size_t MaxBlocks = (INT_MAX / BlowfishBlockSize) - 1;
    while (Blocks > 0) {
        const size_t Now = Blocks < MaxBlocks ? Blocks : MaxBlocks;
        int Written = 0;
        if (EVP_CipherUpdate(Context, Out, &Written, In,
                             static_cast<int>(Now * BlowfishBlockSize)) != 1)
            throw Exception("Blowfish failed on a block");
        In += Now * BlowfishBlockSize;
        Out += Now * BlowfishBlockSize;
        Blocks -= Now;
    }
}

} // namespace

TBlowfishKey::TBlowfishKey(std::string_view Key)
    : FEncrypt(MakeContext(Key, 1)), FDecrypt(nullptr) {
    try {
        FDecrypt = MakeContext(Key, 0);
    } catch (...) {
        EVP_CIPHER_CTX_free(FEncrypt);
        throw;
    }
}

TBlowfishKey::~TBlowfishKey() {
    EVP_CIPHER_CTX_free(FEncrypt);
    EVP_CIPHER_CTX_free(FDecrypt);
}

void TBlowfishKey::EncryptBlocks(const unsigned char* In, unsigned char* Out, size_t Blocks) {
    RunBlocks(FEncrypt, In, Out, Blocks);
}

void TBlowfishKey::DecryptBlocks(const unsigned char* In, unsigned char* Out, size_t Blocks) {
    RunBlocks(FDecrypt, In, Out, Blocks);
}

} // namespace tessaline
