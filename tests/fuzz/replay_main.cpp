// Runs a fuzz entry where libFuzzer is not available: every file of the corpus as it is,
// then a bounded number of mutations of them (bytes changed, cut or repeated) from a
// fixed seed, so that a run is the same every time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Feeds the linked fuzz entry from the files of a directory. main() reads them into memory, passes
// each one on unchanged, then takes them in turn as the base for the asked number of mutations.
// Mutate() draws its choices from one Random with a fixed start state, so the order of the draws
// decides the inputs. The entry's return value is ignored, so a failure has to stop the process to
// be seen.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

// A xorshift generator: the state must not be 0, or it would stay 0 for good.
struct Random {
    std::uint64_t state = 0x243F6A8885A308D3ull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

Input Mutate(Input in, Random& r) {
    const std::size_t changes = 1 + r.below(8);
    // A cut can leave nothing, and the other changes need at least one byte, so the loop then
    // ends.
    for (std::size_t i = 0; i < changes && !in.empty(); ++i) {
        switch (r.below(4)) {
        case 0:
            in[r.below(in.size())] ^= static_cast<std::uint8_t>(1u << r.below(8));
            break;
        case 1:
            in[r.below(in.size())] = static_cast<std::uint8_t>(r.next());
            break;
        case 2:
            in.resize(r.below(in.size() + 1));
            break;
        default: {
            const std::size_t at = r.below(in.size());
            // Kept inside the input: with 10 bytes and at = 7, n is at most 3.
            const std::size_t n = std::min<std::size_t>(1 + r.below(64), in.size() - at);
            // Copied first, because inserting can invalidate iterators into the same vector.
            const Input piece(in.begin() + static_cast<std::ptrdiff_t>(at),
                              in.begin() + static_cast<std::ptrdiff_t>(at + n));
            in.insert(in.begin() + static_cast<std::ptrdiff_t>(r.below(in.size())), piece.begin(), piece.end());
        }
        }
    }
    return in;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS CORPUS-DIR\n", argv[0]);
        return 2;
    }
    const long runs = std::strtol(argv[1], nullptr, 10);
    std::vector<Input> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "no corpus in %s\n", argv[2]);
        return 2;
    }
    for (const Input& in : corpus) LLVMFuzzerTestOneInput(in.data(), in.size());
    Random random;
    for (long i = 0; i < runs; ++i) {
        const Input in = Mutate(corpus[static_cast<std::size_t>(i) % corpus.size()], random);
        LLVMFuzzerTestOneInput(in.data(), in.size());
    }
    std::printf("replayed %zu inputs and %ld mutations\n", corpus.size(), runs);
    return 0;
}
