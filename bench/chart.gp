# Draws the figures of bench/run.sh (called by bench/chart.sh). Variables:
#   runs       the TSV of the whole runs in a tmpfs folder (timing.py)
#   disk       the TSV of the whole runs on the disk, or "" when not run
#   kernels    the TSV of the kernels in memory (kernels.py)
#   runtics    the tics of the sets, as in "floor" 1, "dd bs=128k" 9
#   disktics   the same for the disk runs
#   kerneltics the tics of the kernels that were run, as in "portable" 1, "avx2" 5
#   runmax, diskmax, kernelmax  the last slot of each TSV, so that the
#              axes hold the bars that are there and no empty slots
#   machine    lines about the machine, the protocols and the file systems
#   out        the PNG to write
panels = (disk eq "") ? 2 : 3
set terminal pngcairo size 820 * panels,720 font "DejaVu Sans,10"
set output out
set datafile separator "\t"
set datafile missing "nan"
set multiplot layout 1,panels title machine
set style fill solid 0.7 border -1
set boxwidth 0.9
set grid ytics
set xtics scale 0
set yrange [0:*]
set key inside top center horizontal
set offsets 0, 0, graph 0.15, 0

# The whole runs: the bar is the median of the pairs' ratios, the whiskers
# go from the first to the third quartile of them. The A/A sets (a command
# against itself) show the noise.
whole(tics, top, where) = sprintf("set title \"Whole runs %s: valdrin time / yardstick time\\n(bar: median of the pairs; whiskers: their middle half, first to third quartile;\\nA/A: a command against itself, the noise)\"; set xtics (%s) rotate by -20; set xrange [-1:%d]", where, tics, top + 1)
set ylabel "valdrin time / yardstick time (lower is faster)"
set xlabel "yardstick, by input"
eval whole(runtics, runmax, "in a tmpfs folder")
plot runs using (strcol("input") eq "text" ? column("x") : 1/0):"ratio" with boxes \
          lc rgb "#4477aa" title "ordinary text", \
     runs using (strcol("input") eq "crlf" ? column("x") : 1/0):"ratio" with boxes \
          lc rgb "#228833" title "text with CR LF", \
     runs using (strcol("input") eq "nospace" ? column("x") : 1/0):"ratio" with boxes \
          lc rgb "#ee6677" title "one word, no white space", \
     runs using "x":"ratio":"q1":"q3" with yerrorbars lc rgb "black" pt 7 ps 0 notitle, \
     1.0 with lines dt 2 lc rgb "gray" title "equal time"

if (disk ne "") {
  eval whole(disktics, diskmax, "on the disk")
  plot disk using (strcol("input") eq "text" ? column("x") : 1/0):"ratio" with boxes \
            lc rgb "#4477aa" title "ordinary text", \
       disk using (strcol("input") eq "crlf" ? column("x") : 1/0):"ratio" with boxes \
            lc rgb "#228833" title "text with CR LF", \
       disk using (strcol("input") eq "nospace" ? column("x") : 1/0):"ratio" with boxes \
            lc rgb "#ee6677" title "one word, no white space", \
       disk using "x":"ratio":"q1":"q3" with yerrorbars lc rgb "black" pt 7 ps 0 notitle, \
       1.0 with lines dt 2 lc rgb "gray" title "equal time"
}

set title "Block transform in memory, by kernel\n(bar: median of the pairs; figure: times the portable kernel)"
set ylabel "GB/s (higher is faster)"
set xlabel "kernel, by input"

eval "set xtics (" . kerneltics . ") norotate"
set xrange [-1:kernelmax + 1]
set yrange [0:*]

plot kernels using (strcol("input") eq "text" ? column("x") : 1/0):"gb_per_s" with boxes \
          lc rgb "#4477aa" title "ordinary text", \
     kernels using (strcol("input") eq "crlf" ? column("x") : 1/0):"gb_per_s" with boxes \
          lc rgb "#228833" title "text with CR LF", \
     kernels using (strcol("input") eq "nospace" ? column("x") : 1/0):"gb_per_s" with boxes \
          lc rgb "#ee6677" title "no white space", \
     kernels using (strcol("input") eq "longtext" ? column("x") : 1/0):"gb_per_s" with boxes \
          lc rgb "#66ccee" title "lines of 60-90 bytes", \
     kernels using (strcol("input") eq "longcrlf" ? column("x") : 1/0):"gb_per_s" with boxes \
          lc rgb "#aa3377" title "lines of 60-90 bytes, CR LF", \
     kernels using "x":"gb_per_s": \
          (sprintf("%.2fx", column("x_portable"))) \
          with labels offset 0,0.7 font ",8" notitle
unset multiplot
