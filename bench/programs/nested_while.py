# Nested while loops with a comparison chain: N outer passes of 100 inner passes each.
i = 0
c = 0
n = @N@
while i < n:
    j = 0
    while j < 100:
        if 10 < j < 50:
            c = c + 1
        j = j + 1
    i = i + 1
print(c, end="")
