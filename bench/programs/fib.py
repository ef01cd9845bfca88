# fib(24) computed N times by the naive recursion: 150049 calls each.
def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


s = 0
for _ in range(@N@):
    s = s + fib(24)
print(s, end="")
