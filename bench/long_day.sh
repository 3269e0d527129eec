# Sourced by the benchmarks with TURNS set: writes, in the current folder, small.txt (twenty
# vendors with ample stock) and day.txt (a day of TURNS turns: most buy 1 to 3 items, every
# fifth asks for an item nobody sells; it ends on "done").
awk 'BEGIN { for (i = 0; i < 20; i++) printf "vendor%02d item%02d 1000000 %d\n", i, i, 10 + i }' > small.txt
awk -v turns="$TURNS" -v file=small.txt 'BEGIN {
    srand(7); print file
    for (t = 0; t < turns; t++)
        if (t % 5 == 4) print "nothing"
        else printf "item%02d\n%d\n", int(rand() * 20), 1 + int(rand() * 3)
    print "done" }' > day.txt
