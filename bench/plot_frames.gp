# Bytes and arrival deviation of every marquee frame, one line per contender, in the same colour
# in both panels.
#   gnuplot -e "data='frames.csv'; output='bench-frames.png'" bench/plot_frames.gp
set terminal pngcairo size 1200,900 font ",10"
set output output
set datafile separator ","
set key outside right top
set xrange [1:207]
set grid ytics
array colours[6] = ["#1b9e77", "#7570b3", "#d95f02", "#e7298a", "#666666", "#a6761d"]
set multiplot layout 2,1
set title "Bytes sent per marquee frame (frames 1-46 enter the window, 47-207 scroll)"
set xlabel "frame"
set ylabel "bytes"
set logscale y
plot data using 1:2 with lines dashtype 2 lw 2 lc "black" title "lower bound", \
     for [c=0:5] data using 1:(column(3 + 2*c)) with lines lw 1.5 lc rgb colours[c+1] \
         title columnheader(3 + 2*c)
unset logscale y
set title "Frame arrival on the terminal minus its due time on the step schedule"
set ylabel "deviation, ms"
plot for [c=0:5] data using 1:(column(4 + 2*c)) with lines lw 1.5 lc rgb colours[c+1] \
         title columnheader(4 + 2*c)
unset multiplot
