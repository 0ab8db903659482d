// The word loop as it is defined, for the benchmark to compare against:
// one formatted extraction per word of input.txt and one keystream step
// per character, each word written to output.txt with one space. Reads the
// key as one word from standard input.

#include <fstream>
#include <iostream>
#include <string>

#include "cipher/cipher_key.h"
#include "cipher/keystream.h"

int main() {
  std::ifstream input("input.txt");
  std::ofstream output("output.txt");
  std::string word;
  std::cin >> word;
  CipherKey key;
  deriveCipherKey(word, key);
  Keystream keystream = makeKeystream(key);
  while (input >> word) {
    transformWord(keystream, word);
    output << word << ' ';
  }
  return 0;
}
