#!/usr/bin/env python3
# Prints the constants of src/common/trig.cpp: pi/2 cut into two 33-bit pieces and a rounded rest
# (so that k * piece is exact for the reduction), pi, pi/2, pi/4 and 3pi/4 as a double and its rounding
# error, and atan(i/16) likewise. Worked out with 80-digit decimal arithmetic.
from decimal import Decimal, getcontext
from fractions import Fraction
import math
getcontext().prec = 80

def atan_dec(x):  # x Decimal, |x| <= 1/2 for speed
    # atan(x) = sum (-1)^n x^(2n+1)/(2n+1)
    s = Decimal(0); t = x; n = 0; x2 = x*x
    while True:
        term = t / (2*n+1)
        if abs(term) < Decimal(10) ** -(getcontext().prec + 5): break
        s += term if n % 2 == 0 else -term
        t *= x2; n += 1
    return s

def atan_any(x):
    # reduce with atan(x) = 2 atan(x / (1 + sqrt(1 + x^2)))
    k = 0
    while abs(x) > Decimal('0.1'):
        x = x / (1 + (1 + x*x).sqrt()); k += 1
    return atan_dec(x) * (2 ** k)

pi = 16*atan_dec(Decimal(1)/5) - 4*atan_dec(Decimal(1)/239)
F = lambda d: Fraction(d)

def nearest_double(fr):
    return float(fr)  # Fraction -> float rounds to nearest

def hi_lo(v):
    fr = F(v); hi = nearest_double(fr); lo = nearest_double(fr - Fraction(hi)); return hi, lo

def trunc_bits(fr, bits):
    e = math.floor(math.log2(fr))
    scale = Fraction(2) ** (bits - 1 - e)
    return Fraction(math.floor(fr * scale)) / scale

half_pi = F(pi / 2)
p1 = trunc_bits(half_pi, 33); p2 = trunc_bits(half_pi - p1, 33); p3 = nearest_double(half_pi - p1 - p2)
print("kPio2_1", float(p1).hex(), "kPio2_2", float(p2).hex(), "kPio2_3", p3.hex())
print("kTwoOverPi", nearest_double(1 / half_pi).hex())
for name, v in [("pi", pi), ("pi/2", pi/2), ("pi/4", pi/4), ("3pi/4", 3*pi/4)]:
    h, l = hi_lo(v); print(name, h.hex(), l.hex())
for i in range(1, 17):
    v = atan_any(Decimal(i) / 16)
    h, l = hi_lo(v); print("atan(%d/16)" % i, h.hex(), l.hex())

# The bits of 2/pi after the binary point, 32 to a word, most significant first: the long
# reduction of sin and cos reads a 192-bit window of them.
getcontext().prec = 420
pi_long = 16*atan_dec(Decimal(1)/5) - 4*atan_dec(Decimal(1)/239)
two_over_pi = Fraction(2) / Fraction(pi_long)
words = 40
n = math.floor(two_over_pi * (Fraction(2) ** (32 * words)))
print("kTwoOverPiBits", ", ".join("0x%08x" % ((n >> (32 * (words - 1 - k))) & 0xffffffff) for k in range(words)))
