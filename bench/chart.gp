# Draws the figures of bench/run.sh: whole runs of valdrin as a multiple of
# the time of dd and of tr (median of the pairs, with their range), and each
# kernel's speed in memory. Variables: runs and kernels (the two TSV files
# that run.sh writes), kerneltics (the tics of the kernels, as in
# "portable" 0.5, "ssse3" 3.5), machine (a line about the machine and the
# protocol), out (the PNG to write).
set terminal pngcairo size 1200,560 font "DejaVu Sans,10"
set output out
set datafile separator "\t"
set key autotitle columnhead
set multiplot layout 1,2 title machine
set style fill solid 0.7 border -1
set boxwidth 0.9
set key top right
set grid ytics
set xtics scale 0
set yrange [0:*]

set title "Whole runs: valdrin time / yardstick time\n(median of the pairs; bars: the range)"
set xtics ("dd bs=128k" 0.5, "tr a-z b-za" 3.5)
set xrange [-1:5]
plot runs using (strcol("yardstick") eq "literal" || strcol("input") ne "text" ? 1/0 : \
                 column("x")):"ratio" with boxes lc rgb "#4477aa" title "ordinary text", \
     runs using (strcol("yardstick") eq "literal" || strcol("input") ne "nospace" ? 1/0 : \
                 column("x")):"ratio" with boxes lc rgb "#ee6677" title "no white space", \
     runs using (strcol("yardstick") eq "literal" ? 1/0 : column("x")):"ratio":"low":"high" \
          with yerrorbars lc rgb "black" pt 0 notitle, \
     1.0 with lines dt 2 lc rgb "gray" title "equal time"

set title "Block transform in memory, by kernel (GB/s)\n(median of the rounds)"
set key top left
eval "set xtics (" . kerneltics . ")"
set xrange [-1:11]
plot kernels using (strcol("input") eq "text" ? column("x") : 1/0):"gb_per_s" with boxes \
          lc rgb "#4477aa" title "ordinary text", \
     kernels using (strcol("input") eq "nospace" ? column("x") : 1/0):"gb_per_s" with boxes \
          lc rgb "#ee6677" title "no white space"
unset multiplot
