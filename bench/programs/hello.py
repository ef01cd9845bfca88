# One line printed: the start-up row against the hello example.
print("Hello, world!")
