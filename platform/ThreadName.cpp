/*
 * Sets and reads the calling thread's name through pthreads, which keep at most 15 characters.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

namespace tessaline {

void NameCurrentThread(const std::string& Name) {
    pthread_setname_np(pthread_self(), Name.substr(0, 15).c_str());
}

std::string CurrentThreadName() {
    // Fifteen characters plus the terminator; zeroed so a failed read gives an empty name.
    char Buffer[16] = {};
    pthread_getname_np(pthread_self(), Buffer, sizeof Buffer);
    return Buffer;
}

} // namespace tessaline
