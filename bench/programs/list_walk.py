# Sums a list of 1000 numbers N times, walking it with a moving index like the Wexel list.
xs = [k for k in range(1, 1001)]
s = 0
for _ in range(@N@):
    for k in range(1000):
        s = s + xs[k]
print(s, end="")
