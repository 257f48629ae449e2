#include "toolclient/BlowfishKey.h"

#include "platform/Exception.h"

#include <gcrypt.h>
#include <string>

namespace tessaline {

namespace {

// The library's one-time set-up: it must be told its version before first
// use, and the link keeps no key in its secure memory. Left alone when the
// process has set the library up already.
bool CipherLibraryReady() {
    static const bool Ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    return Ready;
}

// The library's own words for a failure, for the message that reports it.
std::string Reason(gcry_error_t Error) {
    return gcry_strerror(Error);
}

gcry_cipher_hd_t MakeHandle(std::string_view Key, int Mode) {
    if (!CipherLibraryReady())
        throw Exception("Blowfish is not available: the cipher library is older than required");
    gcry_cipher_hd_t Handle = nullptr;
    if (const gcry_error_t Opened = gcry_cipher_open(&Handle, GCRY_CIPHER_BLOWFISH, Mode, 0))
        throw Exception(
            Format("Blowfish is not available from the cipher library: %s", Reason(Opened)));
    // A key whose schedule repeats an S-box entry is "weak" to the library;
    // the link's keys are digests it does not choose, so such a key must
    // work like any other. Without that permission the library would take
    // a weak key without setting it, and every block would fail later.
    gcry_error_t Set = gcry_cipher_ctl(Handle, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
    if (Set == 0) {
        Set = gcry_cipher_setkey(Handle, Key.data(), Key.size());
        if (gcry_err_code(Set) == GPG_ERR_WEAK_KEY)
            Set = 0;
    }
    if (Set != 0) {
        gcry_cipher_close(Handle);
        throw Exception(
            Format("Cannot set up Blowfish with a key of %zu bytes: %s", Key.size(), Reason(Set)));
    }
    return Handle;
}

void Check(gcry_error_t Result) {
    if (Result != 0)
        throw Exception(Format("Blowfish failed on a block: %s", Reason(Result)));
}

// In place when In is Out, as the library asks for it.
gcry_error_t Run(gcry_error_t (*Cipher)(gcry_cipher_hd_t, void*, size_t, const void*, size_t),
                 gcry_cipher_hd_t Handle, const unsigned char* In, unsigned char* Out,
                 size_t Bytes) {
    if (In == Out)
        return Cipher(Handle, Out, Bytes, nullptr, 0);
    return Cipher(Handle, Out, Bytes, In, Bytes);
}

} // namespace

TBlowfishKey::TBlowfishKey(std::string_view Key)
    : FSingle(MakeHandle(Key, GCRY_CIPHER_MODE_ECB)), FChained(nullptr) {
    try {
        FChained = MakeHandle(Key, GCRY_CIPHER_MODE_CBC);
    } catch (...) {
        gcry_cipher_close(FSingle);
        throw;
    }
}

TBlowfishKey::~TBlowfishKey() {
    gcry_cipher_close(FSingle);
    gcry_cipher_close(FChained);
}

void TBlowfishKey::EncryptBlocks(const unsigned char* In, unsigned char* Out, size_t Blocks) {
    Check(Run(gcry_cipher_encrypt, FSingle, In, Out, Blocks * BlowfishBlockSize));
}

void TBlowfishKey::DecryptBlocks(const unsigned char* In, unsigned char* Out, size_t Blocks) {
    Check(Run(gcry_cipher_decrypt, FSingle, In, Out, Blocks * BlowfishBlockSize));
}

void TBlowfishKey::EncryptChained(const TBlowfishBlock& Chain, unsigned char* Data, size_t Blocks) {
    if (Blocks == 0)
        return;
    Check(gcry_cipher_setiv(FChained, Chain.data(), Chain.size()));
    Check(Run(gcry_cipher_encrypt, FChained, Data, Data, Blocks * BlowfishBlockSize));
}

void TBlowfishKey::DecryptChained(const TBlowfishBlock& Chain, unsigned char* Data, size_t Blocks) {
    if (Blocks == 0)
        return;
    Check(gcry_cipher_setiv(FChained, Chain.data(), Chain.size()));
    Check(Run(gcry_cipher_decrypt, FChained, Data, Data, Blocks * BlowfishBlockSize));
}

} // namespace tessaline
