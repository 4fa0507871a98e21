#!/usr/bin/perl
# The sample files that the arm64 build is compared on, and the comparison.
#
#   float-samples.pl signal WAV RAW     a 2 s stereo guitar-like signal at 48 kHz, as a 32-bit
#                                       float WAV file and as raw interleaved floats
#   float-samples.pl left RAW MONO      the left channel of raw interleaved stereo floats, for
#                                       the mono plug-in
#   float-samples.pl compare A B        compares two raw float files, or the samples of two
#                                       float WAV files: "bit-exact N samples" or "differ K of N
#                                       samples, at most D (2^E) of full scale"; exits 1 when they
#                                       differ by more than 2^-20 of full scale or in length, or
#                                       when a sample of either is not a finite number
#
# The signal comes from integer noise and Perl's own arithmetic, the same on every machine, so
# both builds get the very same samples.
use strict;
use warnings;

sub signal
{
    my ($wav, $raw) = @_;
    my $rate = 48000;
    my $frames = 2 * $rate;
    my @partials = (82.41, 123.47, 164.81, 246.94, 329.63);
    my $pi = 3.14159265358979323846;
    my @state = (17, 18);
    my $samples = '';
    for my $i (0 .. $frames - 1)
    {
        my $t = $i / $rate;
        my $since = $t - 0.25 * int ($t / 0.25);
        # the second half a quiet note with hiss, where the noise reducer works
        my $level = $t < 1.0 ? 0.45 : 0.004;
        for my $ch (0, 1)
        {
            my $s = 0.0;
            for my $k (0 .. $#partials)
            {
                $s += sin (2.0 * $pi * $partials[$k] * (1.0 + 0.003 * $ch) * $t + $k) / ($k + 1);
            }
            $state[$ch] = ($state[$ch] * 1664525 + 1013904223) % 4294967296;
            my $noise = int ($state[$ch] / 256) / 8388608.0 - 1.0;
            $samples .= pack ('f<', $level * exp (-6.0 * $since) * $s + 0.001 * $noise);
        }
    }
    open (my $out, '>:raw', $raw) or die "cannot write $raw\n";
    print $out $samples;
    close ($out) or die "cannot write $raw\n";

    my $fmt = pack ('v v V V v v', 3, 2, $rate, $rate * 8, 8, 32);
    open ($out, '>:raw', $wav) or die "cannot write $wav\n";
    print $out 'RIFF', pack ('V', 4 + 8 + length ($fmt) + 8 + length ($samples)), 'WAVE',
        'fmt ', pack ('V', length ($fmt)), $fmt, 'data', pack ('V', length ($samples)), $samples;
    close ($out) or die "cannot write $wav\n";
}

sub left
{
    my ($raw, $mono) = @_;
    my $stereo = samples ($raw);
    open (my $out, '>:raw', $mono) or die "cannot write $mono\n";
    print $out join ('', map { substr ($stereo, 8 * $_, 4) } 0 .. length ($stereo) / 8 - 1);
    close ($out) or die "cannot write $mono\n";
}

# The float samples of a file: a WAV file's data chunk (32-bit float only), or the whole file.
sub samples
{
    my ($path) = @_;
    open (my $in, '<:raw', $path) or die "cannot read $path\n";
    local $/;
    my $bytes = <$in>;
    close ($in);
    return $bytes unless substr ($bytes, 0, 4) eq 'RIFF';

    my ($at, $format, $bits) = (12, 0, 0);
    while ($at + 8 <= length ($bytes))
    {
        my ($id, $size) = (substr ($bytes, $at, 4), unpack ('V', substr ($bytes, $at + 4, 4)));
        if ($id eq 'fmt ')
        {
            ($format, $bits) = (unpack ('v', substr ($bytes, $at + 8, 2)), unpack ('v', substr ($bytes, $at + 22, 2)));
        }
        elsif ($id eq 'data')
        {
            die "$path: not 32-bit float samples\n" unless ($format == 3 || $format == 65534) && $bits == 32;
            return substr ($bytes, $at + 8, $size);
        }
        $at += 8 + $size + ($size % 2);
    }
    die "$path: no data chunk\n";
}

sub finite
{
    my ($x) = @_;
    return $x == $x && $x - $x == 0;
}

sub compare
{
    my ($a, $b) = map { samples ($_) } @_;
    if (length ($a) != length ($b))
    {
        printf "differ in length: %d and %d bytes\n", length ($a), length ($b);
        exit 1;
    }
    my $count = length ($a) / 4;
    my ($differ, $largest, $unplayable) = (0, 0.0, 0);
    for my $i (0 .. $count - 1)
    {
        my ($x, $y) = (substr ($a, 4 * $i, 4), substr ($b, 4 * $i, 4));
        my ($u, $v) = (unpack ('f<', $x), unpack ('f<', $y));
        # A sample that is not a finite number is no sound, the same on both sides or not (and
        # a difference with one is no number to weigh).
        ++$unplayable unless finite ($u) && finite ($v);
        next if $x eq $y;
        ++$differ;
        my $d = abs ($u - $v);
        $largest = $d if $d > $largest;
    }
    if ($unplayable)
    {
        printf "%d of %d samples not finite numbers\n", $unplayable, $count;
        exit 1;
    }
    if ($differ == 0)
    {
        print "bit-exact $count samples\n";
        return;
    }
    printf "differ %d of %d samples, at most %.3g (2^%.1f) of full scale\n", $differ, $count, $largest,
        $largest > 0 ? log ($largest) / log (2) : -1000;
    exit 1 if $largest > 2**-20;
}

my $what = shift @ARGV // '';
if ($what eq 'signal' && @ARGV == 2)
{
    signal (@ARGV);
}
elsif ($what eq 'left' && @ARGV == 2)
{
    left (@ARGV);
}
elsif ($what eq 'compare' && @ARGV == 2)
{
    compare (@ARGV);
}
else
{
    die "usage: float-samples.pl signal WAV RAW | compare A B\n";
}
