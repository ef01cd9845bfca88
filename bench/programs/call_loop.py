# s = add(s, 1) for N calls, with a global function and a counted loop like the Wexel program.
def add(a, b):
    total = a + b
    return total


s = 0
for _ in range(@N@):
    s = add(s, 1)
print(s, end="")
