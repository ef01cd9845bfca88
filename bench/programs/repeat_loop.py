# A counted loop of N passes adding 1 to a global.
s = 0
for _ in range(@N@):
    s = s + 1
print(s, end="")
