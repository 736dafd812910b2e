/*
 * Checks the blend tables returned by AlphaTables() in two ways. The first compares a handful of
 * golden entries worked out with exact rational arithmetic. The second compares all 65536 entries
 * of all seven tables against a Python script that uses integers only. That test writes the script
 * to a temp file, runs it through popen, and reads seven numbers per (b, a) pair in the script's
 * loop order.
 */
#include "model/alpha_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quillet {
namespace {

TEST(AlphaTables, GoldenEntries) {
    // Computed with /usr/bin/python3 using fractions.Fraction and round() (exact, half to even):
    //   U = round((F(a,255) + F(b,255) - F(a*b,65025)) * 255), P = round(F(a*b,65025) * 255),
    //   E = 255 - U(b, 255 - a), FO = round((1 - F(a,255)) * b), FI = round(F(a,255) * b)
    struct Byte {
        int b, a, unite, product, erase, fadeOut, fadeIn;
    };
    // Worked erase entry for b = 200, a = 77: U(200, 178) = round((255*178 + 255*200 - 178*200) /
    // 255) = round(60790 / 255) = round(238.4) = 238, so erase = 255 - 238 = 17.
    const Byte bytes[] = {
        {0, 0, 0, 0, 0, 0, 0},       {255, 255, 255, 255, 0, 0, 255}, {128, 128, 192, 64, 64, 64, 64},
        {1, 254, 254, 1, 253, 0, 1}, {200, 77, 217, 60, 17, 140, 60}, {37, 211, 217, 31, 180, 6, 31},
        {255, 0, 255, 0, 0, 255, 0}, {3, 5, 8, 0, 5, 3, 0},
    };
    const TAlphaTables& t = AlphaTables();
    for (const auto& g : bytes) {
        EXPECT_EQ(t.unite[g.b][g.a], g.unite) << g.b << "," << g.a;
        EXPECT_EQ(t.product[g.b][g.a], g.product) << g.b << "," << g.a;
        EXPECT_EQ(t.erase[g.b][g.a], g.erase) << g.b << "," << g.a;
        EXPECT_EQ(t.fadeOut[g.b][g.a], g.fadeOut) << g.b << "," << g.a;
        EXPECT_EQ(t.fadeIn[g.b][g.a], g.fadeIn) << g.b << "," << g.a;
    }
    // S = round(F(a,c) * 1024), C = round((1 - F(a,c)) * 1024), same tool.
    struct Weight {
        int c, a, share, complement;
    };
    // share exceeds 1024 and complement goes negative once a > c. For c = 77, a = 200: 1024 * 200
    // / 77 = 2659.7 rounds to 2660, and 1024 - 2660 = -1636.
    const Weight weights[] = {{255, 1, 4, 1020},      {128, 128, 1024, 0}, {200, 77, 394, 630},
                              {77, 200, 2660, -1636}, {3, 2, 683, 341},    {1, 255, 261120, -260096},
                              {254, 127, 512, 512}};
    for (const auto& g : weights) {
        EXPECT_EQ(t.share[g.c][g.a], g.share) << g.c << "," << g.a;
        EXPECT_EQ(t.complement[g.c][g.a], g.complement) << g.c << "," << g.a;
    }
}

// Every entry of every table against an exact rational computation by the system Python.
TEST(AlphaTables, AllEntriesMatchExactArithmetic) {
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "no " << python;
    // Integer arithmetic only: q(n, d) is n/d rounded half to even, exactly.
    const std::string script = "def q(n,d):\n"
                               "  if d<0: n,d=-n,-d\n"
                               "  w,r=divmod(n,d)\n"
                               "  return w+1 if 2*r>d or (2*r==d and w%2) else w\n"
                               "U=lambda b,a: q(255*a+255*b-a*b,255)\n"
                               "out=[]\n"
                               "for b in range(256):\n"
                               "  for a in range(256):\n"
                               "    s=q(1024*a,b) if a and b else 0\n"
                               "    c=q(1024*(b-a),b) if a and b else 0\n"
                               "    out.append('%d %d %d %d %d %d "
                               "%d'%(U(b,a),q(a*b,255),255-U(b,255-a),s,c,q((255-a)*b,255),q(a*b,255)))\n"
                               "print('\\n'.join(out))\n";
    // The script loops b then a, the same order as the reading loop below. It prints unite,
    // product, erase, share, complement, fadeOut, fadeIn, which is the order of ours. Python's
    // divmod floors, so q also rounds negative numerators correctly. share and complement are 0
    // where a or b is 0, which keeps b = 0 from being a divisor.
    const std::string path = ::testing::TempDir() + "alpha_tables.py";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs(script.c_str(), file);
    std::fclose(file);
    FILE* pipe = popen((std::string(python) + " " + path).c_str(), "r");
    ASSERT_TRUE(pipe);
    const TAlphaTables& t = AlphaTables();
    int mismatches = 0, lines = 0;
    for (int b = 0; b < 256; ++b) {
        for (int a = 0; a < 256; ++a) {
            int v[7];
            // A short or failed read ends the row early; lines then falls below 65536 and the
            // count check fails.
            if (std::fscanf(pipe, "%d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) !=
                7)
                break;
            ++lines;
            const int ours[7] = {t.unite[b][a],      t.product[b][a], t.erase[b][a], t.share[b][a],
                                 t.complement[b][a], t.fadeOut[b][a], t.fadeIn[b][a]};
            // Every mismatch is counted, but only the first nine get their own failure message.
            for (int k = 0; k < 7; ++k)
                if (ours[k] != v[k] && ++mismatches < 10)
                    ADD_FAILURE() << "table " << k << " [" << b << "][" << a << "] = " << ours[k] << ", want "
                                  << v[k];
        }
    }
    pclose(pipe);
    EXPECT_EQ(lines, 65536);
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace quillet
