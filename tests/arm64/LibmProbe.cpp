// The C library's maths functions that the plug-in's sound passes through, evaluated on the same
// inputs on two machines: run once on one (write) and once on the other (compare), it says for
// each function how many results differ and by how much. The arm64 build's output is compared
// with x86-64's through it, so that a difference in the sound can be traced to the call that
// makes it rather than to the plug-in's own arithmetic.
//
//   dravik_libm_probe write FILE        evaluates every function, writes the results to FILE
//   dravik_libm_probe compare FILE      evaluates again, compares with FILE, one line a function

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int inputsPerFunction = 1 << 20;

/** The same inputs on every machine: integer noise only. */
struct Noise
{
    uint64_t state = 0x2545f4914f6cdd1dull;

    uint64_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    }
    double uniform (double low, double high) { return low + (high - low) * ((double) next() / 9007199254740992.0); }
};

/** Half the inputs spread evenly over [low, high], half over the forty octaves below the
    largest magnitude, so both the audio range and the small values are covered. */
std::vector<double> inputsFor (const char* name, double low, double high)
{
    Noise noise;
    for (const char* c = name; *c != 0; ++c)
        noise.state = noise.state * 31u + (uint64_t) *c;

    std::vector<double> inputs ((size_t) inputsPerFunction);
    const double top = std::fmax (std::fabs (low), std::fabs (high));

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        if (i % 2 == 0 || top <= 1e-30)
        {
            inputs[i] = noise.uniform (low, high);
            continue;
        }
        // ldexp is exact, unlike exp2, so the inputs are the same on every machine; the noise is
        // drawn in separate statements, as argument order is the compiler's choice.
        const double mantissa = noise.uniform (0.5, 1.0);
        const int octave = (int) (noise.next() % 40u);
        double x = std::ldexp (top * mantissa, -octave);
        if (low < 0.0 && (noise.next() & 1u) != 0)
            x = -x;
        inputs[i] = std::fmin (std::fmax (x, low), high);
    }
    return inputs;
}

struct Result
{
    std::string name;
    bool isFloat;
    std::vector<double> values;
};

template <typename Function>
Result evaluateFloat (const char* name, double low, double high, Function&& f)
{
    Result r { name, true, {} };
    for (const auto x : inputsFor (name, low, high))
    {
        volatile float in = (float) x;
        r.values.push_back ((double) f ((float) in));
    }
    return r;
}

template <typename Function>
Result evaluateDouble (const char* name, double low, double high, Function&& f)
{
    Result r { name, false, {} };
    for (const auto x : inputsFor (name, low, high))
    {
        volatile double in = x;
        r.values.push_back (f ((double) in));
    }
    return r;
}

std::vector<Result> evaluateAll()
{
    const double pi = 3.14159265358979323846;
    std::vector<Result> all;
    all.push_back (evaluateFloat ("tanhf", -30.0, 30.0, [] (float x) { return tanhf (x); }));
    all.push_back (evaluateFloat ("expf", -100.0, 88.0, [] (float x) { return expf (x); }));
    all.push_back (evaluateFloat ("expm1f", -30.0, 30.0, [] (float x) { return expm1f (x); }));
    all.push_back (evaluateFloat ("exp2f", -60.0, 60.0, [] (float x) { return exp2f (x); }));
    all.push_back (evaluateFloat ("powf(10,x/20)", -200.0, 40.0, [] (float x) { return powf (10.0f, x / 20.0f); }));
    all.push_back (evaluateFloat ("powf(x,1.7)", 0.0, 4.0, [] (float x) { return powf (x, 1.7f); }));
    all.push_back (evaluateFloat ("powf(2,x)", -24.0, 24.0, [] (float x) { return powf (2.0f, x); }));
    all.push_back (evaluateFloat ("logf", 1e-12, 1e6, [] (float x) { return logf (x); }));
    all.push_back (evaluateFloat ("log2f", 1e-12, 1e6, [] (float x) { return log2f (x); }));
    all.push_back (evaluateFloat ("log10f", 1e-12, 1e6, [] (float x) { return log10f (x); }));
    all.push_back (evaluateFloat ("sinf", -8.0 * pi, 8.0 * pi, [] (float x) { return sinf (x); }));
    all.push_back (evaluateFloat ("cosf", -8.0 * pi, 8.0 * pi, [] (float x) { return cosf (x); }));
    all.push_back (evaluateFloat ("tanf", 0.0, 1.5707, [] (float x) { return tanf (x); }));
    all.push_back (evaluateFloat ("atanf", -100.0, 100.0, [] (float x) { return atanf (x); }));
    all.push_back (evaluateFloat ("sqrtf", 0.0, 100.0, [] (float x) { return sqrtf (x); }));
    all.push_back (evaluateDouble ("exp", -700.0, 700.0, [] (double x) { return exp (x); }));
    all.push_back (evaluateDouble ("pow(10,x/20)", -200.0, 40.0, [] (double x) { return pow (10.0, x / 20.0); }));
    all.push_back (evaluateDouble ("pow(x,1.7)", 0.0, 4.0, [] (double x) { return pow (x, 1.7); }));
    all.push_back (evaluateDouble ("log", 1e-12, 1e6, [] (double x) { return log (x); }));
    all.push_back (evaluateDouble ("sin", -8.0 * pi, 8.0 * pi, [] (double x) { return sin (x); }));
    all.push_back (evaluateDouble ("cos", -8.0 * pi, 8.0 * pi, [] (double x) { return cos (x); }));
    all.push_back (evaluateDouble ("tan", 0.0, 1.5707, [] (double x) { return tan (x); }));
    all.push_back (evaluateDouble ("tanh", -30.0, 30.0, [] (double x) { return tanh (x); }));
    all.push_back (evaluateDouble ("sqrt", 0.0, 100.0, [] (double x) { return sqrt (x); }));
    return all;
}

/** How many representable values apart two results are, in their own precision. */
uint64_t ulpsApart (double a, double b, bool isFloat)
{
    if (std::isnan (a) && std::isnan (b))
        return 0;
    const auto ordered = [isFloat] (double v) -> int64_t
    {
        if (isFloat)
        {
            const float f = (float) v;
            int32_t bits;
            std::memcpy (&bits, &f, sizeof bits);
            return bits < 0 ? (int64_t) INT32_MIN - bits : bits;
        }
        int64_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return bits < 0 ? INT64_MIN - bits : bits;
    };
    const auto d = ordered (a) - ordered (b);
    return (uint64_t) (d < 0 ? -d : d);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[1], "write") != 0 && std::strcmp (argv[1], "compare") != 0))
    {
        std::fprintf (stderr, "usage: %s write|compare FILE\n", argv[0]);
        return 2;
    }

    const auto all = evaluateAll();

    if (std::strcmp (argv[1], "write") == 0)
    {
        auto* out = std::fopen (argv[2], "wb");
        if (out == nullptr)
            return 1;
        for (const auto& r : all)
            std::fwrite (r.values.data(), sizeof (double), r.values.size(), out);
        return std::fclose (out) == 0 ? 0 : 1;
    }

    auto* in = std::fopen (argv[2], "rb");
    if (in == nullptr)
        return 1;

    int differing = 0;
    for (const auto& r : all)
    {
        std::vector<double> other (r.values.size());
        if (std::fread (other.data(), sizeof (double), other.size(), in) != other.size())
        {
            std::fprintf (stderr, "%s: %s is too short\n", r.name.c_str(), argv[2]);
            return 1;
        }
        size_t count = 0;
        uint64_t maxUlps = 0;
        double maxRelative = 0.0;
        for (size_t i = 0; i < other.size(); ++i)
        {
            const auto ulps = ulpsApart (r.values[i], other[i], r.isFloat);
            if (ulps == 0)
                continue;
            ++count;
            maxUlps = std::max (maxUlps, ulps);
            const double scale = std::fmax (std::fabs (r.values[i]), 1e-300);
            maxRelative = std::fmax (maxRelative, std::fabs (r.values[i] - other[i]) / scale);
        }
        differing += count != 0 ? 1 : 0;
        std::printf ("%-15s %s %7zu of %d differ, at most %llu ulp (relative %.3g)\n", r.name.c_str(),
                     count == 0 ? "same   " : "DIFFERS", count, inputsPerFunction, (unsigned long long) maxUlps,
                     maxRelative);
    }
    std::fclose (in);
    return differing == 0 ? 0 : 3;
}
