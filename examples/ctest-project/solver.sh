#!/bin/sh
# A toy solver: prints the log of two test cases. With "drifts" the second
# norm misses its expected value.
second=2.0000001
[ "$1" = drifts ] && second=2.01
cat <<LOG
 Solving the Poisson problem on 64x64 cells
  iter   1  residual = 1.0e-01
 Check NRM= 1.000004
 (CPU,REAL):   0.50   0.52
END TEST CASE NRM=1.0 EPS=1.0E-05
 Solving the heat problem on 128 cells
 (NRM,RELC) $second 3.1e-08
 (CPU,REAL):   1.25   1.31
END TEST CASE NRM=2.0 EPS=1.0E-05
LOG
