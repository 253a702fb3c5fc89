# Sourced: $pin runs a command on one CPU, the first this shell may use, as in `$pin PROGRAM`.
# Line 12 of the report shows the APIC ID of the CPU that ran leaf 1, so a report and whatever it
# is compared with run on the same CPU. (A variable, not a function: `$pin PROGRAM &` leaves the
# program's own pid in $!.)
pin="taskset -c $(taskset -c -p $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)"
