// The literal word loop now lives with the block transform; this name
// stays for the tests that still include it.

#ifndef VALDRIN_APP_WORD_LOOP_MODEL_H_
#define VALDRIN_APP_WORD_LOOP_MODEL_H_

#include "cipher/literal_word_loop.h"

#endif  // VALDRIN_APP_WORD_LOOP_MODEL_H_
