// SPDX-License-Identifier: MIT
// A plain LZH encoder written from the codec's rules alone, sharing no code
// with the product: the tests compare the product's stream with it byte for
// byte. Matches come from the codec's binary search trees, one step per rule,
// with none of the product's shortcuts; the longest match on the search path
// wins, of equally long ones the nearest. Bits go one at a time into a byte
// vector, so Huffman paths of any length need no special case.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace reference::lzh {

constexpr unsigned kRing = 4096;
constexpr unsigned kMaxMatch = 60;
constexpr unsigned kThreshold = 2;          // matches of this length or less go out as literals
constexpr unsigned kStart = kRing - kMaxMatch;  // ring position of the first input byte
constexpr unsigned kSymbols = 256 + kMaxMatch - kThreshold;
constexpr unsigned kNodes = 2 * kSymbols - 1;
constexpr unsigned kRoot = kNodes - 1;
constexpr unsigned kMaxFreq = 0x8000;

// Bits, most significant first, packed into bytes; the last byte is completed with 0 bits.
class BitSink {
public:
    void Put(unsigned bit) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (count_ % 8));
        ++count_;
    }
    void PutBits(unsigned value, unsigned n) {
        for (unsigned i = n; i-- > 0;) Put((value >> i) & 1);
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
};

// The adaptive Huffman tree with the sibling property: nodes in non-decreasing
// frequency, the two children of a node adjacent. child_ of a leaf is
// kNodes + symbol; leaf_[symbol] is the node holding the symbol.
class Model {
public:
    Model() {
        for (unsigned k = 0; k < kSymbols; ++k) {
            freq_[k] = 1;
            child_[k] = kNodes + k;
        }
        for (unsigned j = kSymbols, i = 0; j < kNodes; ++j, i += 2) {
            freq_[j] = freq_[i] + freq_[i + 1];
            child_[j] = i;
        }
        freq_[kNodes] = 0xFFFF;  // stops every upward scan
        Relink();
    }

    // Sends the symbol's path from the root, then counts the symbol.
    void Encode(unsigned symbol, BitSink& out) {
        std::vector<unsigned> bits;
        for (unsigned node = leaf_[symbol]; node != kRoot; node = parent_[node]) bits.push_back(node & 1);
        for (auto it = bits.rbegin(); it != bits.rend(); ++it) out.Put(*it);
        Update(symbol);
    }

private:
    void Update(unsigned symbol) {
        if (freq_[kRoot] == kMaxFreq) Rebuild();
        for (unsigned c = leaf_[symbol];; c = parent_[c]) {
            const unsigned k = ++freq_[c];
            if (freq_[c + 1] < k) {
                unsigned l = c + 1;
                while (freq_[l + 1] < k) ++l;
                freq_[c] = freq_[l];
                freq_[l] = k;
                std::swap(child_[c], child_[l]);
                Adopt(c);
                Adopt(l);
                c = l;
            }
            if (c == kRoot) return;
        }
    }

    // Halves the leaves' counts and builds the inner nodes again from them.
    void Rebuild() {
        unsigned j = 0;
        for (unsigned n = 0; n < kNodes; ++n) {
            if (child_[n] >= kNodes) {
                freq_[j] = (freq_[n] + 1) / 2;
                child_[j] = child_[n];
                ++j;
            }
        }
        for (unsigned i = 0; j < kNodes; ++j, i += 2) {
            const unsigned f = freq_[i] + freq_[i + 1];
            unsigned k = j;
            while (k > 0 && freq_[k - 1] > f) --k;  // after every node of equal count
            for (unsigned m = j; m > k; --m) {
                freq_[m] = freq_[m - 1];
                child_[m] = child_[m - 1];
            }
            freq_[k] = static_cast<std::uint16_t>(f);
            child_[k] = i;
        }
        Relink();
    }

    // Points what hangs below node n (its two children, or its symbol) at n.
    void Adopt(unsigned n) {
        if (child_[n] >= kNodes) {
            leaf_[child_[n] - kNodes] = n;
        } else {
            parent_[child_[n]] = n;
            parent_[child_[n] + 1] = n;
        }
    }
    void Relink() {
        for (unsigned n = 0; n < kNodes; ++n) Adopt(n);
    }

    std::array<std::uint16_t, kNodes + 1> freq_{};
    std::array<unsigned, kNodes> child_{};
    std::array<unsigned, kNodes> parent_{};
    std::array<unsigned, kSymbols> leaf_{};
};

// The offset's upper 6 bits in a canonical prefix code: 1 value of 3 bits,
// then 3 of 4, 8 of 5, 12 of 6, 24 of 7 and 16 of 8; each next code is the
// previous plus one, with 0 bits appended when the length grows.
inline void PutOffset(unsigned offset, BitSink& out) {
    static constexpr std::array<unsigned, 6> kRowSizes{1, 3, 8, 12, 24, 16};
    const unsigned upper = offset >> 6;
    unsigned code = 0, length = 3, u = 0;
    for (unsigned row = 0;; ++row) {
        if (upper < u + kRowSizes[row]) {
            code += upper - u;
            break;
        }
        code = (code + kRowSizes[row]) << 1;
        u += kRowSizes[row];
        ++length;
    }
    out.PutBits(code, length);
    out.PutBits(offset & 63, 6);
}

constexpr unsigned kNoNode = kRing;          // an absent link
constexpr unsigned kTreeRoots = kRing + 1;   // right_[kTreeRoots + b]: root of the tree of first byte b

// The ring, and the positions a match may start at in 256 binary search
// trees, one per first byte. Each position stands for the 60 bytes from it,
// ordered as unsigned bytes; the ring repeats its first 59 bytes behind its
// end, so those bytes lie side by side. Links of absent children go to the
// spare slot kNoNode and are never read back.
class Window {
public:
    Window() {
        std::fill(ring_.begin(), ring_.begin() + kStart, std::uint8_t{' '});
        // The bytes from kStart on start cleared, as the product clears them,
        // so that short inputs, whose last comparisons reach unwritten bytes,
        // give one stream.
        right_.fill(kNoNode);
        parent_.fill(kNoNode);
    }

    void Store(unsigned s, std::uint8_t c) {
        ring_[s] = c;
        if (s < kMaxMatch - 1) ring_[s + kRing] = c;
    }
    std::uint8_t At(unsigned r) const { return ring_[r]; }

    // Inserts r into its tree, walking down from the root; every node passed
    // is a candidate: the longest match wins, of equally long ones the
    // nearest. A node with all 60 bytes equal ends the walk and r takes its place.
    void Insert(unsigned r) {
        const std::uint8_t* key = &ring_[r];
        unsigned p = kTreeRoots + key[0];
        bool goRight = true;
        left_[r] = right_[r] = kNoNode;
        length = 0;
        for (;;) {
            unsigned& link = goRight ? right_[p] : left_[p];
            if (link == kNoNode) {
                link = r;
                parent_[r] = p;
                return;
            }
            p = link;
            unsigned i = 1;
            while (i < kMaxMatch && key[i] == ring_[p + i]) ++i;
            if (i < kMaxMatch) goRight = key[i] >= ring_[p + i];
            const unsigned distance = (r - p) % kRing;
            if (i > kThreshold && (i > length || (i == length && distance - 1 < offset))) {
                length = i;
                offset = distance - 1;
            }
            if (length == kMaxMatch) break;
        }
        parent_[r] = parent_[p];
        left_[r] = left_[p];
        right_[r] = right_[p];
        parent_[left_[p]] = r;
        parent_[right_[p]] = r;
        Relink(p, r);
    }

    // Takes p out of its tree: its place goes to its only child, or else to
    // the rightmost node of its left subtree.
    void Remove(unsigned p) {
        if (parent_[p] == kNoNode) return;
        unsigned q;
        if (right_[p] == kNoNode) {
            q = left_[p];
        } else if (left_[p] == kNoNode) {
            q = right_[p];
        } else {
            q = left_[p];
            if (right_[q] != kNoNode) {
                while (right_[q] != kNoNode) q = right_[q];
                right_[parent_[q]] = left_[q];
                parent_[left_[q]] = parent_[q];
                left_[q] = left_[p];
                parent_[left_[p]] = q;
            }
            right_[q] = right_[p];
            parent_[right_[p]] = q;
        }
        parent_[q] = parent_[p];
        Relink(p, q);
    }

    // The longest match for the string at r among all positions in the
    // trees, found without them (0 when none reaches 3 bytes). Slow.
    unsigned LongestOfAll(unsigned r) const {
        unsigned longest = 0;
        for (unsigned p = 0; p < kRing; ++p) {
            if (p != r && parent_[p] != kNoNode) longest = std::max(longest, Common(r, p));
        }
        return longest > kThreshold ? longest : 0;
    }
    // Whether the match found for r is `longest` bytes long and there.
    bool Found(unsigned r, unsigned longest) const {
        return length == longest && (length == 0 || Common(r, (r - offset - 1) % kRing) >= length);
    }

    unsigned length = 0;
    unsigned offset = 0;

private:
    unsigned Common(unsigned r, unsigned p) const {
        unsigned i = 0;
        while (i < kMaxMatch && ring_[r + i] == ring_[p + i]) ++i;
        return i;
    }

    // The link of p's parent that held p now holds q; p leaves the tree.
    void Relink(unsigned p, unsigned q) {
        const unsigned up = parent_[p];
        if (right_[up] == p) {
            right_[up] = q;
        } else {
            left_[up] = q;
        }
        parent_[p] = kNoNode;
    }

    std::array<std::uint8_t, kRing + kMaxMatch - 1> ring_{};
    std::array<unsigned, kRing + 1> left_{};
    std::array<unsigned, kRing + 1> parent_{};
    std::array<unsigned, kTreeRoots + 256> right_{};
};

// The whole stream for `input`. With `misses`, every match search is also
// checked against all positions of the window, and the searches that did not
// find the longest match are counted there.
inline std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& input, unsigned* misses = nullptr) {
    BitSink out;
    Model model;
    Window window;
    std::size_t next = 0;
    auto read = [&]() -> std::optional<std::uint8_t> {
        if (next == input.size()) return std::nullopt;
        return input[next++];
    };

    auto insert = [&](unsigned r) {
        const unsigned longest = misses ? window.LongestOfAll(r) : 0;
        window.Insert(r);
        if (misses && !window.Found(r, longest)) ++*misses;
    };
    unsigned len = 0;
    for (; len < kMaxMatch && next < input.size(); ++len) window.Store(kStart + len, *read());
    if (len == 0) return {};
    unsigned s = 0, r = kStart;
    for (unsigned i = 1; i <= kMaxMatch; ++i) insert(r - i);
    insert(r);
    while (len > 0) {
        unsigned n = std::min(window.length, len);
        if (n <= kThreshold) {
            n = 1;
            model.Encode(window.At(r), out);
        } else {
            model.Encode(256 + n - (kThreshold + 1), out);
            PutOffset(window.offset, out);
        }
        for (unsigned i = 0; i < n; ++i) {
            window.Remove(s);
            const std::optional<std::uint8_t> c = read();
            if (c) window.Store(s, *c);
            s = (s + 1) % kRing;
            r = (r + 1) % kRing;
            if (!c) --len;
            if (len != 0) insert(r);
        }
    }
    return out.Bytes();
}

}  // namespace reference::lzh
