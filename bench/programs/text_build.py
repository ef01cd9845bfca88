# t = t + str(i) for i = 1 ... N, then the length of t, like the Wexel program.
t = ""
i = 1
n = @N@
while i <= n:
    t = t + str(i)
    i = i + 1
print(len(t), end="")
